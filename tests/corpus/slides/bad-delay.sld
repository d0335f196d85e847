D 5;x
cat
