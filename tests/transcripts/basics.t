# Start-up, the banner and the direct-mode prompt.  The banner is one line,
# "Tessera 0.1", then CR LF; every prompt is CR LF and ">".

=== banner and first prompt
# No input: the banner, CR LF and ">" of the first prompt, then the end of
# input ends the run.
--- screen
Tessera 0.1

>

=== an empty line prompts again
--- input
{}
--- screen
Tessera 0.1

>

>

=== a line is echoed and run
--- input
W 1+1
--- screen
Tessera 0.1

>W 1+1
2
>

=== HALT ends the run after its echo
--- input
H
W "not reached"
--- screen
Tessera 0.1

>H
{}
