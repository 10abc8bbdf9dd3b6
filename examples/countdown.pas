PROGRAM Countdown;
BEGIN
  steps := 0;
  WHILE n DO
  BEGIN
    n := n - 1;
    steps := steps + 1;
  END;
END.
