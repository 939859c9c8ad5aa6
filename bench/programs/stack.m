TM	S X=0
	F J=1:1:@R@ S SP=0,N=20 D R
	W "stack ",X,!
	Q
R	S SP=SP+1,S(SP)=N
	I N>0 S N=N-1 D R
	S X=X+S(SP)#99991,SP=SP-1
	Q
