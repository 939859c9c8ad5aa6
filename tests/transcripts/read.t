# READ at the console: prompts, format controls, length limits, timeouts,
# single characters, and the errors of its arguments.  Typed answers are
# echoed by the line editor; the Enter that ends them is not.

=== a prompt counts into $X with the answer
--- input
R "Name: ",X S P=$X W !,X,"|",P
Bob
R !,"A:",A,?10,"B:",B S P=$X W !,P
1
22
--- screen
Tessera 0.1
{}
>R "Name: ",X S P=$X W !,X,"|",P
Name: Bob
Bob|9
>R !,"A:",A,?10,"B:",B S P=$X W !,P
{}
A:1       B:22
14
>


=== READ X:0 stores the empty string and READ *X:0 stores -1 without waiting
--- input
S X="old",Y="old" R X:0 W $T,"[",X,"]" R *Y:0 W $T,Y
R X:5 W $T,X
typed
--- screen
Tessera 0.1
{}
>S X="old",Y="old" R X:0 W $T,"[",X,"]" R *Y:0 W $T,Y
0[]0-1
>R X:5 W $T,X
typed1typed
>


=== a length limit ends the read by itself; the rest of the typing stays
--- input
R X#3 W "[",X,"]"
ABCDEF
R X#300 W $L(X)
abcdefghij
R X#1,Y#2 W X,"|",Y
PQR
--- screen
Tessera 0.1
{}
>R X#3 W "[",X,"]"
ABC[ABC]
>DEF
{}
{}
DEF{CR}
*
unknown command or function
{}
{}
{}
>R X#300 W $L(X)
abcdefghij10
>R X#1,Y#2 W X,"|",Y
PQRP|QR
>
{}
>


=== READ * takes one key as its code without echo
--- input
R *X,*Y W X,",",Y
AB
R *X W X
{^A}
--- screen
Tessera 0.1
{}
>R *X,*Y W X,",",Y
65,66
>
{}
>R *X W X
1
>
{}
>


=== the targets: subscripts, name and argument indirection
--- input
S N="V(2)",A="""P: "",W(1)" R Z(1,"a"),@N,@A W !,Z(1,"a"),V(2),W(1)
one
two
three
--- screen
Tessera 0.1
{}
>S N="V(2)",A="""P: "",W(1)" R Z(1,"a"),@N,@A W !,Z(1,"a"),V(2),W(1)
onetwoP: three
onetwothree
>


=== argument errors: 14, 18, 23, 55
--- input
R
R ^G
R 5
R *^G
R *5
R X#0
R X#-1
S N="^G" R @N
R:0 X#0 W "skipped"
--- screen
Tessera 0.1
{}
>R
{}
{}
R{CR}
 *
wrong spacing or argument
{}
{}
{}
>R ^G
{}
{}
R ^G{CR}
  *
invalid string or argument
{}
{}
{}
>R 5
{}
{}
R 5{CR}
  *
invalid string or argument
{}
{}
{}
>R *^G
{}
{}
R *^G{CR}
   *
variable name expected
{}
{}
{}
>R *5
{}
{}
R *5{CR}
   *
variable name expected
{}
{}
{}
>R X#0
{}
{}
R X#0{CR}
     *
read count must be positive
{}
{}
{}
>R X#-1
{}
{}
R X#-1{CR}
      *
read count must be positive
{}
{}
{}
>S N="^G" R @N
{}
{}
^G{CR}
*
invalid string or argument
{}
Indirection
S N="^G" R @N{CR}
             *
{}
{}
>R:0 X#0 W "skipped"
skipped
>


=== READ on the printer has no input
--- input
O 1 U 1 R X
W $IO
--- screen
Tessera 0.1
{}
>O 1 U 1 R X
{}
{}
O 1 U 1 R X{CR}
           *
device cannot be read
{}
{}
{}
>W $IO
0
>
