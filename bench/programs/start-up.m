TM	W "start-up",!
	Q
