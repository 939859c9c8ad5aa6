TM	S X=0
	F J=1:1:@R@ F I=1:1:1000 D INC
	W "calls ",X,!
	Q
INC	S X=X+I#99991 Q
