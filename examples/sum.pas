PROGRAM Sum;
BEGIN
  total := 0;
  i := 1;
  REPEAT
    total := total + i;
    i := i + 1;
  UNTIL i / (n + 1);
END.
