TM	S X=0,Z=""
	F J=1:1:@R@ F I=1:1:1000 S X=X+(I/7)#1000,Z=$J(X,12,3)
	W "fractions ",X," ",Z,!
	Q
