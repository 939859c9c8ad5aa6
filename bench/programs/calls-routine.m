TM	S X=0
	F J=1:1:@R@ F I=1:1:1000 D INC^BCALLS
	W "calls-routine ",X,!
	Q
