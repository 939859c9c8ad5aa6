TM	S X=0,Y=0
	F J=1:1:@R@ F I=1:1:1000 S X=X+I#9973,Y=Y*3+I#9967
	W "arith-small ",X," ",Y,!
	Q
