TM	S X=0,C=0
	F I=1:1:1000 S A(I)=I*7#1013
	F J=1:1:@R@ S K="" F N=1:1 S K=$O(A(K)) Q:K=""  S X=X+A(K)#99991,C=C+$D(A(K))
	W "locals ",X," ",C,!
	Q
