# Routines: writing them at the prompt, routine files, running across
# routines, labels and $TEXT, editing, drives.

=== writing a routine at the prompt and running it
# A line with a TAB is stored, not run; its echo shows the TAB as a space.
--- input
START{TAB}W "one",!
{TAB}W "two",!
{TAB}Q
ZP
D START
G START
W $T(START),"|",$T(START+1),"|",$T(+3)
--- screen
Tessera 0.1
{}
>START W "one",!
{}
> W "two",!
{}
> Q
{}
>ZP
START       W "one",!
            W "two",!
            Q
{}
>D START
one
two
{}
>G START
one
two
{}
>W $T(START),"|",$T(START+1),"|",$T(+3)
START W "one",!| W "two",!| Q
>

=== ZSAVE writes text lines, CR LF, Ctrl-Z and filler; ZLOAD reads them back
--- input
A{TAB}W 1
ZS HELLO
ZR
ZP
ZL HELLO
ZP
W $T(+0)
ZS
ZS HELLO
--- screen
Tessera 0.1
{}
>A W 1
{}
>ZS HELLO
{}
>ZR
{}
>ZP
{}
>ZL HELLO
{}
>ZP
A           W 1
{}
>W $T(+0)
HELLO
>ZS
{}
>ZS HELLO
{}
{}
ZS HELLO{CR}
        *
file exists, routine unchanged
{}
{}
{}
>
--- expect HELLO.MMP
A{TAB}W 1
{^Z*121}{+}

=== DO, GOTO and QUIT across routines
--- file S.MMP
S{TAB}W "s1 " D ^R W "s2 ",$T(+0),!
{TAB}D SUB^R W "s3 ",$T(+0),!
{TAB}G END^R
SUB{TAB}W "never"
--- file R.MMP
R{TAB}W "r1 ",$T(+0)," " Q
SUB{TAB}W "rsub " Q
END{TAB}W "end ",$T(+0),!
--- input
D ^S
W $T(+0)
--- screen
Tessera 0.1
{}
>D ^S
s1 r1 R s2 S
rsub s3 S
end R
{}
>W $T(+0)
R
>

=== errors in routines report label, offset and routine
--- file ERR.MMP
TOP{TAB}D SUB
{TAB}Q
SUB{TAB}W "a"
{TAB}W "b"
{TAB}W 1/0
--- input
D ^ERR
D SUB+1^ERR
--- screen
Tessera 0.1
{}
>D ^ERR
ab
{}
 W 1/0
      *
division by zero
{}
SUB+2^ERR
{}
{}
>D SUB+1^ERR
b
{}
 W 1/0
      *
division by zero
{}
SUB+2^ERR
{}
{}
>

=== $TEXT
--- file TX.MMP
START{TAB}S X=1
{TAB}W X
END{TAB}Q
LONGLABEL1 Q
A  {TAB} W 1
--- input
ZL TX
W $T(START),"|",$T(START+1),"|",$T(START+3),"|",$T(+3)
W $T(+0),"|",$T(+6),"|",$T(+-1),"|",$T(NONE)
W $T(LONGLABE),"|",$T(LONGLABEL9),"|",$T(A)
W $T(A^TX)
--- screen
Tessera 0.1
{}
>ZL TX
{}
>W $T(START),"|",$T(START+1),"|",$T(START+3),"|",$T(+3)
START S X=1| W X|LONGLABEL1 Q|END Q
>W $T(+0),"|",$T(+6),"|",$T(+-1),"|",$T(NONE)
TX|||
>W $T(LONGLABE),"|",$T(LONGLABEL9),"|",$T(A)
LONGLABEL1 Q|LONGLABEL1 Q|A W 1
>W $T(A^TX)
{}
{}
W $T(A^TX){CR}
      *
missing right parenthesis
{}
{}
{}
>

=== editing: insert, move, remove and list
--- input
ZI "A W 1","B W 2","C W 3"
ZM : ZI "D W 4"
ZM B ZI "X W 9"
ZR C:D
ZP
ZR B:A
ZI "A W 5"
ZP A:X
--- screen
Tessera 0.1
{}
>ZI "A W 1","B W 2","C W 3"
{}
>ZM : ZI "D W 4"
{}
>ZM B ZI "X W 9"
{}
>ZR C:D
{}
>ZP
A           W 1
X           W 9
B           W 2
{}
>ZR B:A
{}
{}
ZR B:A{CR}
      *
label not found
{}
{}
{}
>ZI "A W 5"
{}
{}
ZI "A W 5"{CR}
          *
label already exists
{}
{}
{}
>ZP A:X
A           W 1
X           W 9
{}
>

=== routine files written by other tools
# LF line ends, no final line end, an empty line and NUL bytes are read
# sensibly; a line of 256 characters is refused.
--- file UNIX.MMP
U{TAB}W "unix" D NEXT Q{LF}{LF}NEXT{TAB}W " next",$T(+2),"|"{NUL}{LF}{TAB}W "last"{+}
--- file LONG.MMP
A {x79*254}
--- input
D ^UNIX
ZL UNIX
ZP
ZL LONG
W $T(+0),"|",$T(+1)
--- screen
Tessera 0.1
{}
>D ^UNIX
unix next |last
>ZL UNIX
{}
>ZP
U           W "unix" D NEXT Q
{SP*12}
NEXT        W " next",$T(+2),"|"
            W "last"
{}
>ZL LONG
{}
{}
ZL LONG{CR}
       *
string longer than 255 chars
{}
{}
{}
>W $T(+0),"|",$T(+1)
|
>

=== a modified routine must be saved or removed first
--- file OTHER.MMP
O{TAB}W "other"
--- input
A{TAB}Q
ZL OTHER
D ^OTHER
H
ZR
ZL OTHER
D ^OTHER
--- screen
Tessera 0.1
{}
>A Q
{}
>ZL OTHER
{}
{}
ZL OTHER{CR}
        *
routine has unsaved changes
{}
{}
{}
>D ^OTHER
{}
{}
D ^OTHER{CR}
        *
routine has unsaved changes
{}
{}
{}
>H
{}
{}
H{CR}
 *
routine has unsaved changes
{}
{}
{}
>ZR
{}
>ZL OTHER
{}
>D ^OTHER
other
>

=== no editing during a break
--- file BR.MMP
BR{TAB}W "in " B  W "out"
--- input
D ^BR
X{TAB}Q
ZR
ZG
--- screen
Tessera 0.1
{}
>D ^BR
in{SP}
B R E A K  ---{SP}{SP}
{}
BR W "in " B  W "out"
              *
BR^BR
{}
>X Q
{}
{}
X Q{CR}
*
not allowed during a break
{}
{}
{}
>ZR
{}
{}
ZR{CR}
  *
not allowed during a break
{}
{}
{}
>ZG
out
>

=== ZOPTION and $ZEXISTS on the two drives
--- file B/ONB.MMP
ONB{TAB}W "on B"
--- file ABC.MMP
A{TAB}Q
--- input
ZO
W $ZE("ABC"),$ZE("ABC.MMP"),$ZE("A?C.MMP"),$ZE("ONB.MMP")
ZO "b" W $ZR,$ZG,$ZE("ONB.MMP")
D ^ONB
ZO (:"D") W $ZR,$ZG
ZO ("C":"C") ZO
ZO "BC"
--- screen
Tessera 0.1
{}
>ZO
ROUTINES ON C
GLOBALS ON C
{}
>W $ZE("ABC"),$ZE("ABC.MMP"),$ZE("A?C.MMP"),$ZE("ONB.MMP")
0110
>ZO "b" W $ZR,$ZG,$ZE("ONB.MMP")
BC1
>D ^ONB
on B
>ZO (:"D") W $ZR,$ZG
BD
>ZO ("C":"C") ZO
ROUTINES ON C
GLOBALS ON C
{}
>ZO "BC"
{}
{}
ZO "BC"{CR}
       *
missing or invalid operand
{}
{}
{}
>
