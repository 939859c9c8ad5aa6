# The string functions $ASCII $CHAR $EXTRACT $FIND $JUSTIFY $LENGTH $PIECE
# $RANDOM $SELECT, and the errors of their argument lists.

=== $ASCII and $CHAR
--- input
W $A(""),",",$A("ABC",256),",",$ASCII("ABC",3),",",$A("ABC")
W $C(65,-1,66),$CHAR(321),$L($C(0)),$L($C(-1))
--- screen
Tessera 0.1
{}
>W $A(""),",",$A("ABC",256),",",$ASCII("ABC",3),",",$A("ABC")
-1,-1,67,65
>W $C(65,-1,66),$CHAR(321),$L($C(0)),$L($C(-1))
ABA10
>

=== $EXTRACT and $FIND
--- input
W $E(12345,2,3),",",$E("ABCDE",-1,2),",",$EXTRACT("ABCDE",3,99),",",$E("ABCDE",0),",",$E("ABCDE",4,2),","
W $F("ABCABC","B"),",",$F("ABCABC","B",3),",",$FIND("AAAA","AA",2),",",$F("ABC","",9),",",$F("ABC","A",0),",",$F("ABC","A",300)
--- screen
Tessera 0.1
{}
>W $E(12345,2,3),",",$E("ABCDE",-1,2),",",$EXTRACT("ABCDE",3,99),",",$E("ABCDE",0),",",$E("ABCDE",4,2),","
23,AB,CDE,,,
>W $F("ABCABC","B"),",",$F("ABCABC","B",3),",",$FIND("AAAA","AA",2),",",$F("ABC","",9),",",$F("ABC","A",0),",",$F("ABC","A",300)
3,6,4,9,2,0
>

=== $JUSTIFY as a number and by width
--- input
W "[",$J(.5,5,2),"][",$J(-.5,6,1),"][",$J(-0.004,6,2),"][",$J(2.675,6,2),"][",$J(-2.5,1,0),"][",$JUSTIFY(5,3,0),"]"
W "[",$J(.123456789012,14,12),"][",$J(12345678901,15,2),"][",$J("abc",6,1),"][",$J(1,-4,2),"][",$J("ab",4),"]"
--- screen
Tessera 0.1
{}
>W "[",$J(.5,5,2),"][",$J(-.5,6,1),"][",$J(-0.004,6,2),"][",$J(2.675,6,2),"][",$J(-2.5,1,0),"][",$JUSTIFY(5,3,0),"]"
[ 0.50][  -0.5][  0.00][  2.68][-3][  5]
>W "[",$J(.123456789012,14,12),"][",$J(12345678901,15,2),"][",$J("abc",6,1),"][",$J(1,-4,2),"][",$J("ab",4),"]"
[0.123456789000][ 12345678900.00][   0.0][1.00][  ab]
>

=== $LENGTH and $PIECE
--- input
W $L("ABC"),",",$L("",","),",",$LENGTH("AAAA","AA"),",",$L("ABC",""),",",$L("A,,B",",")
W $P("A,B,C",",",2,3),";",$P("A,B,C",",",0,2),";",$P("A,B,C",",",4),";",$P(",A",","),";",$PIECE("A::B::C","::",2)
S X="a,b,c" W $L(X,","),$P(X,",",$L(X,","))
--- screen
Tessera 0.1
{}
>W $L("ABC"),",",$L("",","),",",$LENGTH("AAAA","AA"),",",$L("ABC",""),",",$L("A,,B",",")
3,1,3,0,3
>W $P("A,B,C",",",2,3),";",$P("A,B,C",",",0,2),";",$P("A,B,C",",",4),";",$P(",A",","),";",$PIECE("A::B::C","::",2)
B,C;A,B;;;B
>S X="a,b,c" W $L(X,","),$P(X,",",$L(X,","))
3c
>

=== $SELECT evaluates only the chosen value, $RANDOM stays in range
--- input
W $S(0:1/0,1:2),$SELECT(1:"A",1:"B"),$S(0:"X",1:"Y")
W $R(1),$RANDOM(1) S X=$R(10) W X<10,X'<0
W:0 $S(0:1),$R(0),$J(1,2,-1),$E("A",1/0)
--- screen
Tessera 0.1
{}
>W $S(0:1/0,1:2),$SELECT(1:"A",1:"B"),$S(0:"X",1:"Y")
2AY
>W $R(1),$RANDOM(1) S X=$R(10) W X<10,X'<0
0011
>W:0 $S(0:1),$R(0),$J(1,2,-1),$E("A",1/0)
{}
>

=== syntax errors of the argument lists
--- input
W $S(0:"A",0:"B")
W $S(1)
W:0 $S(1:2,3:4
W $F("ABC")
W $E("ABC",1,2,3)
--- screen
Tessera 0.1
{}
>W $S(0:"A",0:"B")
{}
{}
W $S(0:"A",0:"B"){CR}
                 *
no true condition in $SELECT
{}
{}
{}
>W $S(1)
{}
{}
W $S(1){CR}
      *
invalid string or argument
{}
{}
{}
>W:0 $S(1:2,3:4
{}
{}
W:0 $S(1:2,3:4{CR}
              *
missing right parenthesis
{}
{}
{}
>W $F("ABC")
{}
{}
W $F("ABC"){CR}
          *
comma expected
{}
{}
{}
>W $E("ABC",1,2,3)
{}
{}
W $E("ABC",1,2,3){CR}
              *
missing right parenthesis
{}
{}
{}
>

=== errors of argument values
--- input
W $R(0)
W $J(1,5,-1)
W $J("",256)
W $J(1,2,256)
--- screen
Tessera 0.1
{}
>W $R(0)
{}
{}
W $R(0){CR}
       *
missing or invalid operand
{}
{}
{}
>W $J(1,5,-1)
{}
{}
W $J(1,5,-1){CR}
            *
invalid argument value
{}
{}
{}
>W $J("",256)
{}
{}
W $J("",256){CR}
            *
missing or invalid operand
{}
{}
{}
>W $J(1,2,256)
{}
{}
W $J(1,2,256){CR}
             *
missing or invalid operand
{}
{}
{}
>


# In a start-up run the first prompt never comes, so the seed keeps its
# initial value 1; the values follow seed := seed * 234567898763 mod 10^12,
# result := n * seed div 10^12.
=== RANDOM in a routine run starts from the seed 1
config: startup-flag=1
--- file TM.MMP
TM{TAB}W $R(1000000)," ",$R(1000000)," ",$R(1000)," ",$R(7)," ",$R(1000000000),!
{^Z}{+}
--- screen
234567 89016 75 4 865921990
{}
