TM	S X=0,Z="",T=0
	F J=1:1:@R@ F I=1:1:1000 S X=X+(I/7)#1000,Z=$J(X,1,3),T=T+Z#1000
	W "fractions ",X," ",Z," ",T,!
	Q
