" Vim indent file for Quelvar scripts (.qvc). A block is the run of lines
" indented deeper than its header, so a new line goes one level (four
" columns) deeper after a header line, back one level after a statement that
" leaves its block, and an else, elif, catch, finally or deffin line lines up
" with the statement it continues.

if exists('b:did_indent')
  finish
endif
let b:did_indent = 1

setlocal indentexpr=GetQuelvarIndent(v:lnum)
setlocal indentkeys=!^F,o,O,0=elif,0=else,0=catch,0=finally,0=deffin
setlocal autoindent
let b:undo_indent = 'setlocal indentexpr< indentkeys< autoindent<'

if exists('*GetQuelvarIndent')
  finish
endif

" A line's text without a trailing # or // comment and blanks (a comment
" sign inside a string is rare enough in a header to be ignored).
function s:Code(lnum) abort
  return substitute(getline(a:lnum), '\s*\%(#\|//\).*$', '', '')
endfunction

" Whether a line opens a block: a compound statement's keyword, or a function
" or class header (a line that starts with @ or ^ and ends with a colon).
function s:OpensBlock(lnum) abort
  let code = s:Code(a:lnum)
  if code =~# '^\s*\%(if\|elif\|else\|while\|for\|foreach\|try\|catch\|finally\|defcat\|deffin\)\>'
    return 1
  endif
  return code =~# '^\s*[@^]\k.*:\s*$'
endfunction

" The statement a continuing line lines up with.
let s:partners = {
      \ 'elif': '^\s*\%(if\|elif\)\>',
      \ 'else': '^\s*\%(if\|elif\)\>',
      \ 'catch': '^\s*\%(try\|catch\|defcat\)\>',
      \ 'finally': '^\s*\%(try\|catch\)\>',
      \ 'deffin': '^\s*\%(defcat\|catch\)\>',
      \ }

function GetQuelvarIndent(lnum) abort
  let prev = prevnonblank(a:lnum - 1)
  if prev == 0
    return 0
  endif
  let word = matchstr(getline(a:lnum), '^\s*\zs\k\+')
  if has_key(s:partners, word)
    " The nearest line above, less deeply indented than this one would be,
    " that starts the statement this line continues.
    let limit = indent(prev) + (s:OpensBlock(prev) ? 0 : -1)
    let lnum = prev
    while lnum > 0
      if indent(lnum) <= limit && getline(lnum) =~# s:partners[word]
        return indent(lnum)
      endif
      let lnum = prevnonblank(lnum - 1)
    endwhile
    return indent(prev)
  endif
  if s:OpensBlock(prev)
    return indent(prev) + shiftwidth()
  endif
  if s:Code(prev) =~# '^\s*\%(return\|break\|continue\|throw\)\>'
    return max([0, indent(prev) - shiftwidth()])
  endif
  return -1
endfunction
