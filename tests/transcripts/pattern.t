# The pattern match "?" and "'?": counts, code letters, literals,
# backtracking, indirection and the errors of pattern syntax.

=== counts, literals and backtracking
--- input
W ""?.E,""?1E,""?0"","abab"?."ab","aba"?."ab"
W "a"?1.1A,"a"?0.1A,"5"?.1N,"55"?.1N,"1.5"?1N1"."1N
W "aaa"?.""3A,"a1"?.A1A,"1a12"?.E2N,"abc"?2L,"ab"?2L=1
W "bbba"?.E.1"bbb"2E,"a"'?1N,"AB1"?2U1N,"a""b"?1"a"1""""1"b"
--- screen
Tessera 0.1
{}
>W ""?.E,""?1E,""?0"","abab"?."ab","aba"?."ab"
10110
>W "a"?1.1A,"a"?0.1A,"5"?.1N,"55"?.1N,"1.5"?1N1"."1N
11101
>W "aaa"?.""3A,"a1"?.A1A,"1a12"?.E2N,"abc"?2L,"ab"?2L=1
10101
>W "bbba"?.E.1"bbb"2E,"a"'?1N,"AB1"?2U1N,"a""b"?1"a"1""""1"b"
1111
>

=== code letters in either case
--- input
W $C(200)?1E,$C(0)?1C,$C(9)?1C,$C(127)?1C," "?1P,"~"?1P
S X=$C(97,98)_1 W X?2L1N,X?2l1n,X'?.n,X?3AN
I "a"?1a W "yes"
--- screen
Tessera 0.1
{}
>W $C(200)?1E,$C(0)?1C,$C(9)?1C,$C(127)?1C," "?1P,"~"?1P
011111
>S X=$C(97,98)_1 W X?2L1N,X?2l1n,X'?.n,X?3AN
1111
>I "a"?1a W "yes"
yes
>

=== a whole pattern by name indirection
--- input
S P="2N" W 12?@P,"12"?@P=0,"1"?@"@P"
S P="1A B" W "a"?@P
--- screen
Tessera 0.1
{}
>S P="2N" W 12?@P,"12"?@P=0,"1"?@"@P"
100
>S P="1A B" W "a"?@P
{}
{}
1A B{CR}
  *
invalid indirection
{}
Indirection
S P="1A B" W "a"?@P{CR}
                   *
{}
{}
>

=== pattern errors, and scan-only parsing
--- input
W:0 "a"?2.1A,"a"?@"1A B"
W:0 "a"?1X
W "x"?1X
W "a"?1
W "a"?2.1A
W "a"?1"a
W "a"?99999999999A
--- screen
Tessera 0.1
{}
>W:0 "a"?2.1A,"a"?@"1A B"
{}
>W:0 "a"?1X
{}
{}
W:0 "a"?1X{CR}
         *
invalid pattern
{}
{}
{}
>W "x"?1X
{}
{}
W "x"?1X{CR}
       *
invalid pattern
{}
{}
{}
>W "a"?1
{}
{}
W "a"?1{CR}
       *
invalid pattern
{}
{}
{}
>W "a"?2.1A
{}
{}
W "a"?2.1A{CR}
         *
pattern count min above max
{}
{}
{}
>W "a"?1"a
{}
{}
W "a"?1"a{CR}
         *
invalid string or argument
{}
{}
{}
>W "a"?99999999999A
{}
{}
W "a"?99999999999A{CR}
                 *
number too large
{}
{}
{}
>

