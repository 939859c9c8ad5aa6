# IF, ELSE, FOR, XECUTE, QUIT, HALT, BREAK and the error trap.

=== FOR counting rules
--- input
F I=1:1:3 W I
W I
F I=3:-1:1 W I
F I=1:1:0 W I
W I
F I=1:2:6 W I
W " ",I
F I="A","B",3 W I
F I=1:1:5 S I=I+1 W I
W " ",I
F I=1:1:2 F J=1:1:2 W I,J
F I=1:1:3 Q:I=2  W I
F I=1:1 W I Q:I>3
F I=1:.5:2 W I," "
F I="1E1":1:12 W I," "
K I F I=1:1:3 K I
F I=1:1:3,"x",7:-2:3 W I
F  W 1
F I
F I 1
--- screen
Tessera 0.1
{}
>F I=1:1:3 W I
123
>W I
3
>F I=3:-1:1 W I
321
>F I=1:1:0 W I
{}
>W I
1
>F I=1:2:6 W I
135
>W " ",I
 5
>F I="A","B",3 W I
AB3
>F I=1:1:5 S I=I+1 W I
246
>W " ",I
 6
>F I=1:1:2 F J=1:1:2 W I,J
11122122
>F I=1:1:3 Q:I=2  W I
1
>F I=1:1 W I Q:I>3
1234
>F I=1:.5:2 W I," "
1 1.5 2{SP}
>F I="1E1":1:12 W I," "
10 11 12{SP}
>K I F I=1:1:3 K I
{}
{}
K I F I=1:1:3 K I{CR}
             *
undefined local variable
{}
{}
{}
>F I=1:1:3,"x",7:-2:3 W I
123x753
>F  W 1
{}
{}
F  W 1{CR}
  *
variable name expected
{}
{}
{}
>F I
{}
{}
F I{CR}
   *
equals sign expected
{}
{}
{}
>F I 1
{}
{}
F I 1{CR}
   *
equals sign expected
{}
{}
{}
>


=== IF ELSE and TEST
--- input
W $T
I  W "yes"
E  W "else"
I 0 W 1
W $T
E  W 2
I 1 W 1
E  W 2
I 1,0 W "no"
W $T
I 0,1 W "no"
W $T
I 1 I 0 W "no"
E W 3
W:0 $T,"skipped"
--- screen
Tessera 0.1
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
>I  W "yes"
yes
>E  W "else"
else
>I 0 W 1
{}
>W $T
0
>E  W 2
2
>I 1 W 1
1
>E  W 2
{}
>I 1,0 W "no"
{}
>W $T
0
>I 0,1 W "no"
{}
>W $T
0
>I 1 I 0 W "no"
{}
>E W 3
{}
{}
E W 3{CR}
  *
wrong spacing or argument
{}
{}
{}
>W:0 $T,"skipped"
{}
>


=== XECUTE with QUIT and nesting
--- input
X "W 1" W 2
X "Q" W 2
X "S A=1 Q  S A=2" W A
X "" W "empty"
X "W 1","W 2":0,"W 3"
X:0 "W 1" W 4
X "F I=1:1:5 W I Q:I=3" W "-",I
S X="W ""in"" X Y",Y="W ""Y""" X X
X "X ""W 1/0""":0 W "ok"
--- screen
Tessera 0.1
{}
>X "W 1" W 2
12
>X "Q" W 2
2
>X "S A=1 Q  S A=2" W A
1
>X "" W "empty"
empty
>X "W 1","W 2":0,"W 3"
13
>X:0 "W 1" W 4
4
>X "F I=1:1:5 W I Q:I=3" W "-",I
123-3
>S X="W ""in"" X Y",Y="W ""Y""" X X
inY
>X "X ""W 1/0""":0 W "ok"
ok
>


=== the error trap transfers with the new ZERROR value
--- input
ZR
A{TAB}S $ZE="T" W "a" D B W "not here" Q
B{TAB}W "b" W 1/0 W "never"
T{TAB}W !,"trapped: ",$ZE Q
D A
W $ZE
S $ZE="" W $ZE
S $ZE="1234567890123456789012345678901"
W $L($ZE)
--- screen
Tessera 0.1
{}
>ZR
{}
>A S $ZE="T" W "a" D B W "not here" Q
{}
>B W "b" W 1/0 W "never"
{}
>T W !,"trapped: ",$ZE Q
{}
>D A
ab
trapped: 17;B^;14not here
>W $ZE
17;B^;14
>S $ZE="" W $ZE
{}
>S $ZE="1234567890123456789012345678901"
{}
{}
S $ZE="1234567890123456789012345678901"{CR}
                                       *
missing or invalid operand
{}
{}
{}
>W $L($ZE)
0
>


=== HALT inside DO returns to the prompt
--- input
ZR
A{TAB}W "a" H  W "b"
ZS HLT
D A
W "still here"
X "H" W "no"
W "here too"
--- screen
Tessera 0.1
{}
>ZR
{}
>A W "a" H  W "b"
{}
>ZS HLT
{}
>D A
a
{}
>W "still here"
still here
>X "H" W "no"
{}
{}
>W "here too"
here too
>


=== errors at the break prompt return to it and ZGO still resumes
--- input
ZR
A{TAB}S X=1 B  W "resumed ",X,!
D A
W 1/0
S X=2
ZGO
--- screen
Tessera 0.1
{}
>ZR
{}
>A S X=1 B  W "resumed ",X,!
{}
>D A
{}
B R E A K  --- {SP}
{}
A S X=1 B  W "resumed ",X,!
           *
A^
{}
>W 1/0
{}
{}
W 1/0{CR}
     *
division by zero
{}
{}
{}
>S X=2
{}
>ZGO
resumed 2
{}
>


=== BREAK with arguments and break enable
--- input
ZR
A{TAB}B 0 W 1 B 1 B 2 W "after"
D A
ZGO
B 2
--- screen
Tessera 0.1
{}
>ZR
{}
>A B 0 W 1 B 1 B 2 W "after"
{}
>D A
1
B R E A K  ---  2
{}
A B 0 W 1 B 1 B 2 W "after"
                  *
A^
{}
>ZGO
after
>B 2
{}
>

