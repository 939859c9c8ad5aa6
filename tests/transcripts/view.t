# VIEW and argumentless WRITE: the listings of local variables, global
# names and files, written to the current device; $VIEW always fails.

=== argumentless WRITE: names and unsubscripted values only
--- input
S A=5,B(1)="X" W
V 1
--- screen
Tessera 0.1
{}
>S A=5,B(1)="X" W
 A             "5"
*B{SP*13}
{}
>V 1
 A             "5"
*B{SP*13}
    1 "X"
{}
>


=== VIEW 1: a name with a value and nodes, subscripts as text
--- input
S C="Q",C("K")=2 V 1
S %Z="a""b",C(-1.5)=1,C(.5)="v",C(10,"x""y")=3,LONGNAME=0 V 1
V 0
V
--- screen
Tessera 0.1
{}
>S C="Q",C("K")=2 V 1
*C             "Q"
    "K" "2"
{}
>S %Z="a""b",C(-1.5)=1,C(.5)="v",C(10,"x""y")=3,LONGNAME=0 V 1
 %Z            "a"b"
*C             "Q"
    -1.5 "1"
    .5 "v"
    10,"x""y" "3"
    "K" "2"
 LONGNAME      "0"
{}
>V 0
 %Z            "a"b"
*C             "Q"
 LONGNAME      "0"
{}
>V
 %Z            "a"b"
*C             "Q"
 LONGNAME      "0"
{}
>


=== no local variables: nothing at all
--- input
W  V 0 V 1 W "end"
--- screen
Tessera 0.1
{}
>W  V 0 V 1 W "end"
end
>


=== listings go to the current device
--- input
S A=1,B(2)="two" O 2:(:"LIST.TXT") U 2 V 1 W  C 2
--- screen
Tessera 0.1
{}
>S A=1,B(2)="two" O 2:(:"LIST.TXT") U 2 V 1 W  C 2
{}
>
--- expect LIST.TXT
 A             "1"
*B{SP*13}
    2 "two"
 A             "1"
*B{SP*13}
{^Z*41}{+}


=== VIEW 2 lists the globals five to a line
--- file GLOBALS.DAT
{xFF*3}{x00*2}{x28}{x00}{x7F}{xFF*4}{x80}{x00*755}{+}
--- input
S ^A=1,^BB=2,^CCC=3,^DDDDDDDD=4,^E(1)=5,^F=6 V 2
K ^F V 2
--- screen
Tessera 0.1
{}
>S ^A=1,^BB=2,^CCC=3,^DDDDDDDD=4,^E(1)=5,^F=6 V 2
A           BB          CCC         DDDDDDDD    E{SP*11}
F{SP*11}
{}
>K ^F V 2
A           BB          CCC         DDDDDDDD    E{SP*11}
{}
>


=== VIEW 2 without a global file is error 37
--- input
V 2
--- screen
Tessera 0.1
{}
>V 2
{}
{}
V 2{CR}
   *
cannot open GLOBALS.DAT
{}
{}
{}
>


=== VIEW 3 lists the routine files of the routine drive five to a line
config: routine-drive=B
--- file B/ALPHA.MMP
--- file B/B.MMP
--- file B/CHARLIE.MMP
--- file B/DELTA.MMP
--- file B/ECHO.MMP
--- file B/FOXTROT1.MMP
--- file B/OTHER.TXT
--- file C.MMP
--- input
V 3
--- screen
Tessera 0.1
{}
>V 3
ALPHA       B           CHARLIE     DELTA       ECHO{SP*8}
FOXTROT1{SP*4}
{}
>


=== VIEW 3 with no routine file writes nothing
--- input
V 3 W "none"
--- screen
Tessera 0.1
{}
>V 3 W "none"
none
>


=== VIEW 4 lists every file of the routine drive four to a line
config: routine-drive=B
--- file B/DATA.TXT
--- file B/NOEXT
--- file B/R.MMP
--- file B/Z.Z
--- file B/lower.txt
--- file C.TXT
--- input
V 4
--- screen
Tessera 0.1
{}
>V 4
DATA     TXT : LOWER    TXT : NOEXT        : R        MMP
Z        Z{SP}{SP}
{}
>


=== VIEW arguments: 20 above 255, 30 from 5 to 255, and $VIEW is 30
--- input
V 5
V 255
V 300
V -1
V:0 5 W "skipped"
W $V(1)
S A=1 V 0,1
--- screen
Tessera 0.1
{}
>V 5
{}
{}
V 5{CR}
   *
invalid argument value
{}
{}
{}
>V 255
{}
{}
V 255{CR}
     *
invalid argument value
{}
{}
{}
>V 300
{}
{}
V 300{CR}
     *
missing or invalid operand
{}
{}
{}
>V -1
{}
{}
V -1{CR}
    *
missing or invalid operand
{}
{}
{}
>V:0 5 W "skipped"
skipped
>W $V(1)
{}
{}
W $V(1){CR}
     *
invalid argument value
{}
{}
{}
>S A=1 V 0,1
 A             "1"
 A             "1"
{}
>
