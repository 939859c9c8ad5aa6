# Local and global variables: SET, KILL, LOCK, $DATA, $ORDER, $NEXT,
# $ZORDER and the naked indicator.

=== set and kill locals
--- input
S (A,B,C(1))=5,X=1,Y=X+1 W A,B,C(1),Y
K C(1) W $D(C),$D(A)
S A(1)=2,A(1,5)=3,A(2)=4 K A(1) W $D(A(1)),$D(A(1,5)),$D(A(2))
K (A) W $D(A),",",$D(B),$D(X)
K  W $D(A),$S
--- screen
x

=== set piece
--- input
S X="a,b,c",$P(X,",",2)="B" W X
S $P(X,",",2,3)="Z" W X
K Y S $P(Y,",",3)="C" W Y
S $P(Y,",",0)="Q",$P(Y,",",3,2)="Q" W Y
S Y="a,b",$P(Y,",",0,1)="Q" W Y
S Z=$J("",250) S $P(Z,",",3)="bbbbb"
W $L(Z)
--- screen
x

=== local order and data
--- input
S X(-2)=1,X(-.5)=2,X(1)=3,X(1,2)=4,X("a")=5,Y=6
W $N(X(-1)),";",$O(X("")),";",$O(X(-2)),";",$O(X("a")),";",$N(X("a"))
W $D(X),";",$D(Y),";",$D(Z),";",$D(X(1)),";",$O(Y("")),";",$O(X(1))
W $N(X(""))
S S="" F I=1:1 S S=$O(X(S)) Q:S=""  W S,";"
--- screen
x

=== subscript errors
--- input
S X("",1)=1
W $O(X("",1)),"|"
S X(1)=1 W X("1"),X(1.0),$D(X("01"))
S A="X(3)",X(3,1,2)="deep" W @A@(1,2)
--- screen
x

=== lock
--- input
L ^G(1) W $T
L ^G(1):5 W $T
I 0 L (A,^B(1,2)):0 W $T
L A(B)
L ^(1)
--- screen
x

=== globals and the naked indicator
--- file GLOBALS.DAT
{xFF*3}{x00*2}{xC8}{x00}{x7F}{xFF*24}{x80}{x00*735}{+}
--- input
W ^(1)
S ^A(1)=5 S ^B(7)=^(1) W ^B(7),";",$D(^B),";",^(7)
S ^X(1,2)=1,^Y=5,^(3)=7 W ^X(1,3)
S ^X=0,^X(1)=1,^X(1,"a""b")=2,^X(-1.5)=3
W $ZO(^X("")),";",$ZO(^X(-1.5)),";",$ZO(^X(1,3)),";",$ZO(^X(1,"a""b")),";"
W $D(^X),";",$O(^X("")),";",$D(^Q),";",$ZO(^Q(1)),";"
S $P(^G(1),",",0)="R" S ^(5)=3 W $D(^Q(5))
K ^X(1) W $D(^X(1)),";",$D(^X(1,3)),";",$D(^X)
W $ZO(^X)
S ^G=$J("",96) S ^G(^G)=1 W $D(^G(^G))
S ^G(^G_"a")=1
--- screen
x
