d 3
cat
dog 2 a5
quit
