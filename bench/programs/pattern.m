TM	S C=0,A="Hello",B="555-1234",D="jim@example.com",E="12.50 USD"
	F J=1:1:@R@ F I=1:1:1000 S C=C+(A?1U.L)+(B?3N1"-"4N)+(D?1.E1"@"1.E1"."3L)+(E?1.N1"."2N1" "3U)
	W "pattern ",C,!
	Q
