# File devices 2 to 4: OPEN, USE and CLOSE with their parameters, reading
# and writing DOS text in 128-byte records with a Ctrl-Z end mark, and the
# printer.  The bytes of every file written are checked.

=== lines read back; a Ctrl-Z is returned again and again at the end
--- file IN.TXT
ONE
TWO
{^Z}{+}
--- input
O 2:(:"IN.TXT") U 2 R A,B,C,D U 0 W A,"|",B,"|",$L(C),",",$A(C),"|",$A(D)
U 2 R *E,*F U 0 W E,",",F
--- screen
Tessera 0.1
{}
>O 2:(:"IN.TXT") U 2 R A,B,C,D U 0 W A,"|",B,"|",$L(C),",",$A(C),"|",$A(D)
ONE|TWO|1,26|26
>U 2 R *E,*F U 0 W E,",",F
26,26
>
--- expect IN.TXT
ONE
TWO
{^Z}{+}


=== a file from elsewhere without an end mark and with a short last record
--- file PLAIN.TXT
first
second{+}
--- input
O 2:(:"plain.txt") U 2 R A,B,C U 0 W A,"|",B,"|",$A(C)
--- screen
Tessera 0.1
{}
>O 2:(:"plain.txt") U 2 R A,B,C U 0 W A,"|",B,"|",$A(C)
first|second|26
>


=== READ #n on a file takes n characters and goes on at the next line
--- file IN.TXT
ABCDE
FGH
{^Z}{+}
--- input
O 3:(:"IN.TXT") U 3 R A#2,B,C#9 U 0 W A,"|",B,"|",$A(C)
--- screen
Tessera 0.1
{}
>O 3:(:"IN.TXT") U 3 R A#2,B,C#9 U 0 W A,"|",B,"|",$A(C)
AB|FGH|26
>


=== lines across records, and a line longer than 255 characters
--- file LONG.TXT
{x41*120}
{x42*300}
end
{^Z}{+}
--- input
O 2:(:"LONG.TXT") U 2 R A,B,C U 0 W $L(A),"|",$L(B),$E(B,255),"|",C
--- screen
Tessera 0.1
{}
>O 2:(:"LONG.TXT") U 2 R A,B,C U 0 W $L(A),"|",$L(B),$E(B,255),"|",C
120|255B|end
>


=== OPEN 2 without parameters binds a new DEV2: nothing to read
--- input
O 2 U 2 R X
W $IO C 2
--- screen
Tessera 0.1
{}
>O 2 U 2 R X
{}
{}
O 2 U 2 R X{CR}
           *
device cannot be read
{}
{}
{}
>W $IO C 2
0
>
--- expect DEV2


=== written text is CR LF lines with a Ctrl-Z end mark, the record padded
--- input
O 2:(:"OUT.TXT") U 2 W "HELLO",!,"WORLD",! W "A",#,"B" C 2
O 2:(:"OUT.TXT") U 2 R X,Y U 0 W X,"|",Y
--- screen
Tessera 0.1
{}
>O 2:(:"OUT.TXT") U 2 W "HELLO",!,"WORLD",! W "A",#,"B" C 2
{}
>O 2:(:"OUT.TXT") U 2 R X,Y U 0 W X,"|",Y
HELLO|WORLD
>
--- expect OUT.TXT
HELLO
WORLD
A{CR}{FF}B{^Z*110}{+}


=== exactly 128 characters make one record; CLOSE adds an end-mark record
--- input
O 2:(:"R128.TXT") U 2 S T="0123456789abcdef" X "F I=1:1:8 W T" S X=$X U 0 W X C 2
--- screen
Tessera 0.1
{}
>O 2:(:"R128.TXT") U 2 S T="0123456789abcdef" X "F I=1:1:8 W T" S X=$X U 0 W X C 2
128
>
--- expect R128.TXT
0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef{^Z*128}{+}


=== END, then output, appends to the file
--- file B/DATA.TXT
ONE
{^Z}{+}
--- input
O 2:("B":"DATA.TXT":"END") U 2 W "X" C 2:"0"
O 2:("b":"DATA.TXT":"END") U 2 W "Y",! C 2
O 2:("B":"DATA.TXT") U 2 R A,B U 0 W A,"|",B
--- screen
Tessera 0.1
{}
>O 2:("B":"DATA.TXT":"END") U 2 W "X" C 2:"0"
{}
>O 2:("b":"DATA.TXT":"END") U 2 W "Y",! C 2
{}
>O 2:("B":"DATA.TXT") U 2 R A,B U 0 W A,"|",B
ONE|XY
>
--- expect B/DATA.TXT
ONE
XY
{^Z*119}{+}


=== END after a full last record starts a new record
--- file FULL.TXT
{x41*126}
--- input
O 4:(:"FULL.TXT":"END") U 4 W "Z" C 4
--- screen
Tessera 0.1
{}
>O 4:(:"FULL.TXT":"END") U 4 W "Z" C 4
{}
>
--- expect FULL.TXT
AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
Z{^Z*127}{+}


=== END on an empty file is error 48
--- file EMPTY.TXT
{+}
--- input
O 2:(:"EMPTY.TXT":"END")
W $IO
--- screen
Tessera 0.1
{}
>O 2:(:"EMPTY.TXT":"END")
{}
{}
O 2:(:"EMPTY.TXT":"END"){CR}
                        *
invalid device parameter
{}
{}
{}
>W $IO
0
>


=== positioning at a record and at a character offset
--- file REC.TXT
{x30*126}
{x31*126}
{x32*20}ABCDEFGH
two
{^Z}{+}
--- input
O 3:(:"REC.TXT":2:20) U 3 R X,Y U 0 W X,"|",Y
U 3:(1:5) R X#3 U 0 W X
U 3:2 R X#4 U 0 W X
U 3:(0:200) R X#4 U 0 W X
U 3:(:4) R X#4 U 0 W X
--- screen
Tessera 0.1
{}
>O 3:(:"REC.TXT":2:20) U 3 R X,Y U 0 W X,"|",Y
ABCDEFGH|two
>U 3:(1:5) R X#3 U 0 W X
111
>U 3:2 R X#4 U 0 W X
2222
>U 3:(0:200) R X#4 U 0 W X
1111
>U 3:(:4) R X#4 U 0 W X
2222
>


=== writing inside existing data overwrites it and puts no end mark
--- file REC.TXT
HELLO WORLD
{^Z}{+}
--- input
O 2:(:"REC.TXT":0:6) U 2 W "THERE" C 2
--- screen
Tessera 0.1
{}
>O 2:(:"REC.TXT":0:6) U 2 W "THERE" C 2
{}
>
--- expect REC.TXT
HELLO THERE
{^Z*115}{+}


=== a record past the end or above 65535 is error 48
--- file REC.TXT
ABC
{^Z}{+}
--- input
O 2:(:"REC.TXT":1)
O 2:(:"REC.TXT":70000)
O 2:(:"REC.TXT":0) U 2:"70000"
U 2:1
U 2:0 R X U 0 W X
--- screen
Tessera 0.1
{}
>O 2:(:"REC.TXT":1)
{}
{}
O 2:(:"REC.TXT":1){CR}
                  *
invalid device parameter
{}
{}
{}
>O 2:(:"REC.TXT":70000)
{}
{}
O 2:(:"REC.TXT":70000){CR}
                      *
invalid device parameter
{}
{}
{}
>O 2:(:"REC.TXT":0) U 2:"70000"
{}
{}
O 2:(:"REC.TXT":0) U 2:"70000"{CR}
                              *
invalid device parameter
{}
{}
{}
>U 2:1
{}
{}
U 2:1{CR}
     *
invalid device parameter
{}
{}
{}
>U 2:0 R X U 0 W X
ABC
>


=== OPEN 3:(::5:10) binds DEV3 at character 10 of record 5
--- file DEV3
{x2E*126}
{x2E*126}
{x2E*126}
{x2E*126}
{x2E*126}
0123456789NEXT
{^Z}{+}
--- input
O 3:(::5:10) U 3 R X U 0 W X
--- screen
Tessera 0.1
{}
>O 3:(::5:10) U 3 R X U 0 W X
NEXT
>


=== device numbers: error 52
--- input
U 7
O ""
O "0002"
O "A"
C -1
O 2.0 W "ok"
--- screen
Tessera 0.1
{}
>U 7
{}
{}
U 7{CR}
   *
invalid device number
{}
{}
{}
>O ""
{}
{}
O ""{CR}
    *
invalid device number
{}
{}
{}
>O "0002"
{}
{}
O "0002"{CR}
        *
invalid device number
{}
{}
{}
>O "A"
{}
{}
O "A"{CR}
     *
invalid device number
{}
{}
{}
>C -1
{}
{}
C -1{CR}
    *
invalid device number
{}
{}
{}
>O 2.0 W "ok"
ok
>


=== USE of a device that is not open: error 49
--- input
O 2 U 2 U 3
W $IO
--- screen
Tessera 0.1
{}
>O 2 U 2 U 3
{}
{}
O 2 U 2 U 3{CR}
           *
device not open
{}
{}
{}
>W $IO
0
>


=== CLOSE 0: USE 0 fails until OPEN 0; direct mode keeps the console
--- input
C 0 W "closed"
U 0
O 0 U 0 W "open"
--- screen
Tessera 0.1
{}
>C 0 W "closed"
closed
>U 0
{}
{}
U 0{CR}
   *
device not open
{}
{}
{}
>O 0 U 0 W "open"
open
>


=== bad or surplus parameters: error 48
--- input
U 0:"x"
O 2:(1:2:3:4:5)
O 2:("AB")
O 0:"2"
O 0:("0":"1")
O 2 U 2:(1:2:3)
C 2:"00"
C 2:("0":"0")
C 2:""
W "end"
--- screen
Tessera 0.1
{}
>U 0:"x"
{}
{}
U 0:"x"{CR}
       *
invalid device parameter
{}
{}
{}
>O 2:(1:2:3:4:5)
{}
{}
O 2:(1:2:3:4:5){CR}
               *
invalid device parameter
{}
{}
{}
>O 2:("AB")
{}
{}
O 2:("AB"){CR}
          *
invalid device parameter
{}
{}
{}
>O 0:"2"
{}
{}
O 0:"2"{CR}
       *
invalid device parameter
{}
{}
{}
>O 0:("0":"1")
{}
{}
O 0:("0":"1"){CR}
             *
invalid device parameter
{}
{}
{}
>O 2 U 2:(1:2:3)
{}
{}
O 2 U 2:(1:2:3){CR}
               *
invalid device parameter
{}
{}
{}
>C 2:"00"
{}
{}
C 2:"00"{CR}
        *
invalid device parameter
{}
{}
{}
>C 2:("0":"0")
{}
{}
C 2:("0":"0"){CR}
             *
invalid device parameter
{}
{}
{}
>C 2:""
{}
{}
C 2:""{CR}
      *
invalid device parameter
{}
{}
{}
>W "end"
end
>


=== CLOSE with any character but 0 deletes the file
--- file GONE.TXT
data
{^Z}{+}
--- file KEPT.TXT
data
{^Z}{+}
--- input
O 2:(:"GONE.TXT") C 2:"X"
O 3:(:"KEPT.TXT") C 3:"0"
--- screen
Tessera 0.1
{}
>O 2:(:"GONE.TXT") C 2:"X"
{}
>O 3:(:"KEPT.TXT") C 3:"0"
{}
>
--- expect KEPT.TXT
data
{^Z}{+}
--- absent GONE.TXT


=== $IO returns to 0 after CLOSE of the current device; $X and $Y per device
--- input
O 2:(:"XY.TXT") U 2 W "ABC",!,"DE" S X=$X,Y=$Y U 0 W "x" W !,X,",",Y,",",$X U 2 W $X C 2 W "|",$IO
--- screen
Tessera 0.1
{}
>O 2:(:"XY.TXT") U 2 W "ABC",!,"DE" S X=$X,Y=$Y U 0 W "x" W !,X,",",Y,",",$X U 2 W $X C 2 W "|",$IO
x
2,1,4|0
>
--- expect XY.TXT
ABC
DE2{^Z*120}{+}


=== OPEN of an open file device drops its unwritten output
--- input
O 2:(:"DROP.TXT") U 2 W "LOST" O 2:(:"DROP.TXT") U 2 W "KEPT" C 2
--- screen
Tessera 0.1
{}
>O 2:(:"DROP.TXT") U 2 W "LOST" O 2:(:"DROP.TXT") U 2 W "KEPT" C 2
{}
>
--- expect DROP.TXT
KEPT{^Z*124}{+}


=== the file name buffer is shared: a later OPEN without a name reuses it
--- input
O 2:(:"SHARED.TXT") C 2 O 3:("") U 3 W "three" C 3 O 4:(::) U 4 W "four" C 4
--- screen
Tessera 0.1
{}
>O 2:(:"SHARED.TXT") C 2 O 3:("") U 3 W "three" C 3 O 4:(::) U 4 W "four" C 4
{}
>
--- expect SHARED.TXT
three{^Z*123}{+}
--- expect DEV4
four{^Z*124}{+}


=== a long name is cut to 8.3 and upper-cased
--- input
O 2:(:"abcdefghij.text") U 2 W "x" C 2
--- screen
Tessera 0.1
{}
>O 2:(:"abcdefghij.text") U 2 W "x" C 2
{}
>
--- expect ABCDEFGH.TEX
x{^Z*127}{+}


=== a written file read back after repositioning to its start
--- input
O 2:(:"NEW.TXT") U 2 W "alpha",!,"beta",! U 2:0 R A,B,C U 0 W A,"|",B,"|",$A(C) C 2
--- screen
Tessera 0.1
{}
>O 2:(:"NEW.TXT") U 2 W "alpha",!,"beta",! U 2:0 R A,B,C U 0 W A,"|",B,"|",$A(C) C 2
alpha|beta|26
>
--- expect NEW.TXT
alpha
beta
{^Z*115}{+}


=== the OPEN timeout only sets $TEST
--- input
O 2::5 W $T O 2::0 W $T O 2:(:"T.TXT"):3 W $T C 2
--- screen
Tessera 0.1
{}
>O 2::5 W $T O 2::0 W $T O 2:(:"T.TXT"):3 W $T C 2
101
>
--- expect DEV2
--- expect T.TXT


=== the printer: device 1 appends to PRINTER.TXT
--- file PRINTER.TXT
old
--- input
O 1 U 1 W "HI",!,"THERE",# C 1 W $IO
--- screen
Tessera 0.1
{}
>O 1 U 1 W "HI",!,"THERE",# C 1 W $IO
0
>
--- expect PRINTER.TXT
old
HI
THERE{CR}{FF}{+}


=== echo off hides the typing of the next lines until it is turned on
--- input
U 0:"1" R X W "[",X,"]"
secret
U 0:"0" R X W "[",X,"]"
shown
--- screen
Tessera 0.1
{}
>U 0:"1" R X W "[",X,"]"
[secret]
>
shown[shown]
>


=== the serial line without COM1: output is dropped, a timed read gets nothing
--- input
O 5 U 5 W "LOST",! R X:1 S T=$T U 0 W "[",X,"]",T C 5
--- screen
Tessera 0.1
{}
>O 5 U 5 W "LOST",! R X:1 S T=$T U 0 W "[",X,"]",T C 5
[]0
>
