# The line interpreter, the evaluator, WRITE and error reports.

=== command words in any case, WR and WRITEX refused
--- input
w 1
WRITE 2
Write 3
WR 4
WRITEX
--- screen
Tessera 0.1
{}
>w 1
1
>WRITE 2
2
>Write 3
3
>WR 4
{}
{}
WR 4{CR}
*
unknown command or function
{}
{}
{}
>WRITEX
{}
{}
WRITEX{CR}
     *
wrong spacing or argument
{}
{}
{}
>


=== commands after arguments, comments and blank lines
--- input
W 1 W 2
W 1W 2
W 1;X
 ;only a comment
;
--- screen
Tessera 0.1
{}
>W 1 W 2
12
>W 1W 2
12
>W 1;X
1
> ;only a comment
{}
>;
{}
>


=== a line of spaces is error 5
--- input
  {SP}
--- screen
Tessera 0.1
{}
>  {SP}
{}
{}
   {CR}
   *
unknown command or function
{}
{}
{}
>


=== strict left to right evaluation
--- input
W 1+2*3,!,2*(1+2),!,-1+2
W "abc"<1,"10"<"9",!,"a"]"","a"]"a","ab"["",""["a"
W 1'=2,1'&0,1'!0,"a"'["b"
W "ab"_"cd",!,-'0,'''0,-"-0",!,--5,-+-5,''5,'-5,+"3abc",-"3abc",+"abc"
--- screen
Tessera 0.1
{}
>W 1+2*3,!,2*(1+2),!,-1+2
9
6
1
>W "abc"<1,"10"<"9",!,"a"]"","a"]"a","ab"["",""["a"
10
1010
>W 1'=2,1'&0,1'!0,"a"'["b"
1101
>W "ab"_"cd",!,-'0,'''0,-"-0",!,--5,-+-5,''5,'-5,+"3abc",-"3abc",+"abc"
abcd
-110
55103-30
>


=== string literals and their errors
--- input
W """",""""""
W "abc
W 1'+2
W 1+
--- screen
Tessera 0.1
{}
>W """",""""""
"""
>W "abc
{}
{}
W "abc{CR}
      *
invalid string or argument
{}
{}
{}
>W 1'+2
{}
{}
W 1'+2{CR}
    *
apostrophe not before operator
{}
{}
{}
>W 1+
{}
{}
W 1+{CR}
    *
missing or invalid operand
{}
{}
{}
>


=== concatenation limit
--- input
S A="" W $L(A)
--- screen
Tessera 0.1
{}
>S A="" W $L(A)
0
>


=== write format controls and column counting
--- input
W "AB",!,"C" W $X
W *65,*321,$X
W ?10,$X
W "abcdefghijklm",?10,$X
W ?-5,$X
W "A",$C(9),"B",$X
W ?10!
--- screen
Tessera 0.1
{}
>W "AB",!,"C" W $X
AB
C1
>W *65,*321,$X
AA2
>W ?10,$X
          10
>W "abcdefghijklm",?10,$X
abcdefghijklm13
>W ?-5,$X
0
>W "A",$C(9),"B",$X
A{TAB}B3
>W ?10!
         {SP}
{}
W ?10!{CR}
     *
unknown command or function
{}
{}
{}
>


=== error inside XECUTE text three levels deep
--- input
X "X ""X """"W 1/0"""""""
--- screen
Tessera 0.1
{}
>X "X ""X """"W 1/0"""""""
{}
{}
W 1/0{CR}
     *
division by zero
{}
Xecute
X "W 1/0"{CR}
         *
Xecute
X "X ""W 1/0"""{CR}
               *
Xecute
X "X ""X """"W 1/0"""""""{CR}
                         *
{}
{}
>


=== unknown functions and special variables
--- input
W $ZZ
W $WHAT(1)
W $ZSA
W $H>0
--- screen
Tessera 0.1
{}
>W $ZZ
{}
{}
W $ZZ{CR}
   *
unknown command or function
{}
{}
{}
>W $WHAT(1)
{}
{}
W $WHAT(1){CR}
   *
unknown command or function
{}
{}
{}
>W $ZSA
{}
{}
W $ZSA{CR}
   *
unknown command or function
{}
{}
{}
>W $H>0
1
>


=== deep nesting ends in error 1 and the prompt comes back
--- input
W ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
W 2
--- screen
Tessera 0.1
{}
>W ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
{}
{}
(((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))
                                   *
stack space exhausted
{}
{}
{}
>W 2
2
>


=== direct mode errors leave TEST undefined
--- input
I 1 W $T
W 1/0
W $T
--- screen
Tessera 0.1
{}
>I 1 W $T
1
>W 1/0
{}
{}
W 1/0{CR}
     *
division by zero
{}
{}
{}
>W $T
{}
{}
W $T{CR}
    *
undefined local variable
{}
{}
{}
>


# The start-up run: with the start-up flag at 1 there is no banner; the
# start-up line runs and the interpreter exits as soon as control comes back
# to direct mode.

=== the start-up line runs TM and exits when it ends
config: startup-flag=1
--- file TM.MMP
TM{TAB}W "hello ",%MU,! D A W "back",! Q
A{TAB}W "in A",! Q
{^Z}{+}
--- input
W "never read"
--- screen
hello 1
in A
back
{}

=== without TM.MMP the start-up run reports error 38 and exits
config: startup-flag=1
--- input
W "never read"
--- screen
{}
{}
B 0 S %MU=1 G ^TM{CR}
                 *
cannot open file
{}
{}
{}

=== an error in the start-up line is reported and ends the run
config: startup-flag=1
config: startup-line=W 1,1/0
--- screen
1
{}
W 1,1/0{CR}
       *
division by zero
{}
{}
{}

=== without ERRORS.DAT a report gives the number
errors-file: no
--- input
W 1/0
X "W 1/0"
--- screen
Tessera 0.1
{}
>W 1/0
{}
{}
W 1/0{CR}
     *
ERR: 17
{}
{}
{}
>X "W 1/0"
{}
{}
W 1/0{CR}
     *
ERR: 17
{}
Xecute
X "W 1/0"{CR}
         *
{}
{}
>

=== long lines show a 70-character window around the caret
--- input
W "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
W 1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
W "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",1/0
S A="aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
S B="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" W $L(A_B)
S B="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" W $L(A_B)
--- screen
Tessera 0.1
{}
>W "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
{}
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
                                   *
division by zero
{}
{}
{}
>W 1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
{}
{}
W 1/0,"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
     *
division by zero
{}
{}
{}
>W "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",1/0
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
{}
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",1/0{CR}
                                                                     *
division by zero
{}
{}
{}
>S A="aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
{}
>S B="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" W $L(A_B)
{}
{}
="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" W $L(A_B){CR}
                                                                    *
string longer than 255 chars
{}
{}
{}
>S B="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" W $L(A_B)
255
>


=== Z commands by one letter or full name only
--- input
ZS
ZSAVE
ZSA
zs
BR
BREA
Z
Y
W $zn,$ZNAME,$ZN
H  W 1
--- screen
Tessera 0.1
{}
>ZS
{}
{}
ZS{CR}
  *
routine has no name
{}
{}
{}
>ZSAVE
{}
{}
ZSAVE{CR}
     *
routine has no name
{}
{}
{}
>ZSA
{}
{}
ZSA{CR}
*
unknown command or function
{}
{}
{}
>zs
{}
{}
zs{CR}
  *
routine has no name
{}
{}
{}
>BR
{}
{}
BR{CR}
*
unknown command or function
{}
{}
{}
>BREA
{}
{}
BREA{CR}
*
unknown command or function
{}
{}
{}
>Z
{}
{}
Z{CR}
*
unknown command or function
{}
{}
{}
>Y
{}
{}
Y{CR}
*
unknown command or function
{}
{}
{}
>W $zn,$ZNAME,$ZN
{}
>H  W 1
{}

