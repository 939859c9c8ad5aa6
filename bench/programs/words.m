TM	S S="the quick brown fox jumps over the lazy dog and the cat",C=0,X=0
	F J=1:1:@R@ F I=1:1:1000 S K=$P(S," ",I#12+1) S:'$D(W(K)) W(K)=0 S W(K)=W(K)+1
	S K="" F N=1:1 S K=$O(W(K)) Q:K=""  S C=C+1,X=X+W(K)
	W "words ",C," ",X,!
	Q
