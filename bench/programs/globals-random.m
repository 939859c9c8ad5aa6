TM	S X=0,C=0
	F J=1:1:@R@ D G
	W "globals-random ",X," ",C,!
	Q
G	F I=1:1:20000 S ^G(I*7919#20000+1)=I
	S K="" F N=1:1 S K=$O(^G(K)) Q:K=""  S C=C+K#99991
	F I=1:1:20000 S X=X+^G(I*7919#20000+1)#99991
	K ^G
	Q
