TM	S S="alpha,beta,gamma,delta,epsilon",C=0,T=""
	F J=1:1:@R@ F I=1:1:1000 S P=$P(S,",",I#5+1),E=$E(P,2,3),C=C+$F(S,E)+$L(P)+$A(P,2),T=$C(I#26+65)_E_P
	W "strings ",C," ",T,!
	Q
