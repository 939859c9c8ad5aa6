TM	S X=0,C=0
	F J=1:1:@R@ D G
	W "index ",X," ",C,!
	Q
G	F I=1:1:2000 S ^X(I#20,I)=I
	S A="" F N=1:1 S A=$O(^X(A)) Q:A=""  D B
	K ^X
	Q
B	S B="" F M=1:1 S B=$O(^X(A,B)) Q:B=""  S C=C+1,X=X+^X(A,B)#99991
	Q
