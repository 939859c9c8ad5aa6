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
Tessera 0.1

>S (A,B,C(1))=5,X=1,Y=X+1 W A,B,C(1),Y
5552
>K C(1) W $D(C),$D(A)
01
>S A(1)=2,A(1,5)=3,A(2)=4 K A(1) W $D(A(1)),$D(A(1,5)),$D(A(2))
001
>K (A) W $D(A),",",$D(B),$D(X)
11,00
>K  W $D(A),$S
08193
>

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
Tessera 0.1

>S X="a,b,c",$P(X,",",2)="B" W X
a,B,c
>S $P(X,",",2,3)="Z" W X
a,Z
>K Y S $P(Y,",",3)="C" W Y
,,C
>S $P(Y,",",0)="Q",$P(Y,",",3,2)="Q" W Y
,,C
>S Y="a,b",$P(Y,",",0,1)="Q" W Y
Q,b
>S Z=$J("",250) S $P(Z,",",3)="bbbbb"


S Z=$J("",250) S $P(Z,",",3)="bbbbb"{CR}
                                    *
string longer than 255 chars



>W $L(Z)
250
>

=== local order and data
--- input
S X(-2)=1,X(-.5)=2,X(1)=3,X(1,2)=4,X("a")=5,Y=6
W $N(X(-1)),";",$O(X("")),";",$O(X(-2)),";",$O(X("a")),";",$N(X("a"))
W $D(X),";",$D(Y),";",$D(Z),";",$D(X(1)),";",$O(Y("")),";",$O(X(1))
W $N(X(""))
S S="" F I=1:1 S S=$O(X(S)) Q:S=""  W S,";"
--- screen
Tessera 0.1

>S X(-2)=1,X(-.5)=2,X(1)=3,X(1,2)=4,X("a")=5,Y=6

>W $N(X(-1)),";",$O(X("")),";",$O(X(-2)),";",$O(X("a")),";",$N(X("a"))
-.5;-2;-.5;;-1
>W $D(X),";",$D(Y),";",$D(Z),";",$D(X(1)),";",$O(Y("")),";",$O(X(1))
10;1;0;11;;a
>W $N(X(""))


W $N(X("")){CR}
         *
invalid subscript



>S S="" F I=1:1 S S=$O(X(S)) Q:S=""  W S,";"
-2;-.5;1;a;
>

=== subscript errors
--- input
S X("",1)=1
W $O(X("",1)),"|"
S X(1)=1 W X("1"),X(1.0),$D(X("01"))
S A="X(3)",X(3,1,2)="deep" W @A@(1,2)
--- screen
Tessera 0.1

>S X("",1)=1


S X("",1)=1{CR}
      *
invalid subscript



>W $O(X("",1)),"|"
|
>S X(1)=1 W X("1"),X(1.0),$D(X("01"))
110
>S A="X(3)",X(3,1,2)="deep" W @A@(1,2)
deep
>

=== lock
--- input
I 0
L ^G(1) W $T
L ^G(1):5 W $T
I 0
L (A,^B(1,2)):0 W $T
L A(B)
L ^(1)
--- screen
Tessera 0.1

>I 0

>L ^G(1) W $T
0
>L ^G(1):5 W $T
1
>I 0

>L (A,^B(1,2)):0 W $T
1
>L A(B)


L A(B){CR}
     *
undefined local variable



>L ^(1)


L ^(1){CR}
   *
invalid naked reference



>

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
Tessera 0.1

>W ^(1)


W ^(1){CR}
      *
invalid naked reference



>S ^A(1)=5 S ^B(7)=^(1) W ^B(7),";",$D(^B),";",^(7)
5;10;5
>S ^X(1,2)=1,^Y=5,^(3)=7 W ^X(1,3)
7
>S ^X=0,^X(1)=1,^X(1,"a""b")=2,^X(-1.5)=3

>W $ZO(^X("")),";",$ZO(^X(-1.5)),";",$ZO(^X(1,3)),";",$ZO(^X(1,"a""b")),";"
^X(-1.5);^X(1);^X(1,"a""b");;
>W $D(^X),";",$O(^X("")),";",$D(^Q),";",$ZO(^Q(1)),";"
11;-1.5;0;;
>S $P(^G(1),",",0)="R" S ^(5)=3 W $D(^Q(5))
1
>K ^X(1) W $D(^X(1)),";",$D(^X(1,3)),";",$D(^X)
0;0;11
>W $ZO(^X)


W $ZO(^X){CR}
         *
variable has no subscripts



>S ^G=$J("",96) S ^G(^G)=1 W $D(^G(^G))
1
>S ^G(^G_"a")=1


S ^G(^G_"a")=1{CR}
              *
global subscripts too long



>

=== collation of mixed subscripts: numbers in order, then strings
--- input
F S="b","a","ab","01","1.","1E2"," 1","-0","1.50","" S:S'="" X(S)=S
F N=-100,-10.5,-10,-2,-1,-.5,-.25,0,.001,.25,.5,1,1.5,2,9,10,11,100,123456789012 S X(N)=N
S S="" F I=1:1 S S=$O(X(S)) Q:S=""  W S,"|"
W !,$D(X(1)),$D(X("1")),$D(X(1.0)),$D(X("01")),$D(X(01)),$D(X("1.")),$D(X(+"1E2"))
S X(1)="one" W !,X("1"),",",X(1.0),",",X("01"),",",$D(X("1.0"))
--- screen
Tessera 0.1
{}
>F S="b","a","ab","01","1.","1E2"," 1","-0","1.50","" S:S'="" X(S)=S
{}
>F N=-100,-10.5,-10,-2,-1,-.5,-.25,0,.001,.25,.5,1,1.5,2,9,10,11,100,123456789012 S X(N)=N
{}
>S S="" F I=1:1 S S=$O(X(S)) Q:S=""  W S,"|"
-100|-10.5|-10|-2|-1|-.5|-.25|0|.001|.25|.5|1|1.5|2|9|10|11|100|123456789012| 1|-0|01|1.|1.50|1E2|a|ab|b|
>W !,$D(X(1)),$D(X("1")),$D(X(1.0)),$D(X("01")),$D(X(01)),$D(X("1.")),$D(X(+"1E2"))
{}
1111111
>S X(1)="one" W !,X("1"),",",X(1.0),",",X("01"),",",$D(X("1.0"))
{}
one,one,01,0
>

