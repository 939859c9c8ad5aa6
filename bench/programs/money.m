TM	S T=0,S=""
	F J=1:1:@R@ F I=1:1:1000 S T=T+(I*1.07)#100000,S=$J(T,1,2)
	W "money ",T," ",S,!
	Q
