ln -s four.no link.no
