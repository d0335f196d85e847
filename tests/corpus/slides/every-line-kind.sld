d 0x10
d 1A
D 5 ;x
p c:\\one
cat ,X
p c:\\two\\
DOG
D
abcdefghijklmnopqrst
fox 0x10a a 4 14;a9
