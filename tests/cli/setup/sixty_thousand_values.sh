# Ten thousand values more than a series held before series grew to a million values: 1 to 60000,
# so that -ref 30000 30000 locks the first half.
seq 60000 > sixty_thousand.no
