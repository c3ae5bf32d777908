# Ten thousand values more than the frame table holds.
seq 60000 > sixty_thousand.no
