cat 0X
dog