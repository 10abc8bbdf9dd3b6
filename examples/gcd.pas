PROGRAM Gcd;
BEGIN
  WHILE a - b DO
    IF a / b THEN
      a := a - b
    ELSE
      b := b - a;
  gcd := a;
END.
