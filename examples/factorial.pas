program factorial;
begin
  result := 1;
  while n do
  begin
    result := result * n;
    n := n - 1;
  end;
end.
