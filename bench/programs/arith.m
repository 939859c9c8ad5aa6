TM	S X=0,Y=0
	F J=1:1:@R@ F I=1:1:1000 S X=X+I#99991,Y=Y*3+I#99989
	W "arith ",X," ",Y,!
	Q
