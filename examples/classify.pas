PROGRAM Classify;
BEGIN
  IF a - b THEN
    IF a / b THEN
      bigger := a
    ELSE
      bigger := b
  ELSE
    bigger := 0;
END.
