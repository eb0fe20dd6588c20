" Quelvar scripts: the .qvc extension, or a first line that runs qvlang.
autocmd BufNewFile,BufRead *.qvc setfiletype quelvar
autocmd BufNewFile,BufRead * if getline(1) =~# '^#!.*\<qvlang\>' | setfiletype quelvar | endif
