" Quelvar scripts: blocks are marked by indentation in steps of four columns
" (a tab counts as four), and # starts a comment.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal expandtab shiftwidth=4 softtabstop=4 tabstop=4
setlocal commentstring=#\ %s comments=:#,://,s1:/*,mb:*,ex:*/
let b:undo_ftplugin = 'setlocal expandtab< shiftwidth< softtabstop< tabstop< commentstring< comments<'
