TM	S X=0
	F J=1:1:@R@ F I=1:1:1000 X "S X=X+I#99991"
	W "xecute ",X,!
	Q
