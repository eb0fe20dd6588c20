" Run by vim_check.sh in Vim's silent Ex mode, with the Quelvar runtime files
" first on 'runtimepath': opens sample.qvc and checks that its file type is
" detected, that the syntax file loads without an error, and that the tokens
" listed in expected.json get their syntax groups, and that the indent file
" indents a script as the interpreter reads it. Failures go to the file
" named by $QV_VIM_REPORT; Vim exits non-zero when there is any.
let s:here = $QV_EDITORS_TEST_DIR
let s:failures = []

function s:Group(line, col) abort
  return synIDattr(synID(a:line, a:col, 0), 'name')
endfunction

" Byte column (from 1) of the nth occurrence of text in the line, 0 if none.
function s:Column(line, text, nth) abort
  let at = -1
  for i in range(a:nth)
    let at = stridx(a:line, a:text, at + 1)
    if at < 0
      return 0
    endif
  endfor
  return at + 1
endfunction

try
  let v:errmsg = ''
  filetype plugin indent on
  syntax on
  execute 'edit' fnameescape(s:here . '/sample.qvc')
  if v:errmsg !=# ''
    call add(s:failures, 'loading: ' . v:errmsg)
  endif
  if &filetype !=# 'quelvar' || get(b:, 'current_syntax', '') !=# 'quelvar'
    call add(s:failures, 'filetype "' . &filetype . '", syntax "' . get(b:, 'current_syntax', '') . '"')
  endif
  if &shiftwidth != 4
    call add(s:failures, 'shiftwidth ' . &shiftwidth . ', wanted 4')
  endif

  let s:expected = json_decode(join(readfile(s:here . '/expected.json'), "\n"))
  for c in s:expected.cases
    let col = s:Column(getline(c.line), c.text, get(c, 'nth', 1))
    if col == 0
      call add(s:failures, 'line ' . c.line . ': ' . string(c.text) . ' not in the sample')
      continue
    endif
    " The first and the last character of the token.
    let last = col + strlen(c.text) - strlen(strcharpart(c.text, strchars(c.text) - 1))
    for at in [col, last]
      if s:Group(c.line, at) !=# c.vim
        call add(s:failures, 'line ' . c.line . ' column ' . at . ' (' . string(c.text) . '): '
              \ . s:Group(c.line, at) . ', wanted ' . c.vim)
      endif
    endfor
  endfor

  " Each keyword and modifier alone on a line, then its capitalised form.
  enew
  setfiletype quelvar
  let s:words = s:expected.keywords + s:expected.modifiers
  call setline(1, s:words + map(copy(s:words), 'toupper(v:val[0]) . v:val[1:]'))
  for i in range(len(s:words))
    let exact = s:Group(i + 1, 1)
    let capital = s:Group(len(s:words) + i + 1, 1)
    if exact ==# '' || exact ==# 'quelvarWord' || capital !=# 'quelvarWord'
      call add(s:failures, s:words[i] . ': ' . exact . ', capitalised: ' . capital)
    endif
  endfor

  " The indent file: a flat script re-indented with = gets the levels the
  " interpreter reads (one deeper after a header, back after a statement that
  " leaves its block, elif / catch lined up with their statement); a line it
  " cannot tell keeps its indent, so = leaves a well-indented script alone.
  let s:indented = [
        \ '@check $x:',
        \ '    if $x  # the header may end with a comment',
        \ '        return 1',
        \ '    elif $x = 0',
        \ '        try',
        \ '            @g',
        \ '        catch ^Exception $e',
        \ '            throw $e',
        \ '        return 0',
        \ '    return 2',
        \ '^Box:',
        \ '    $w',
        \ ]
  for [start, what] in [[map(copy(s:indented), 'trim(v:val)'), 'flat'], [s:indented, 'indented']]
    enew!
    setfiletype quelvar
    call setline(1, start)
    normal! gg=G
    for i in range(len(s:indented))
      if getline(i + 1) !=# s:indented[i]
        call add(s:failures, 'indent of the ' . what . ' line ' . (i + 1) . ': '
              \ . string(getline(i + 1)) . ', wanted ' . string(s:indented[i]))
      endif
    endfor
  endfor
catch
  call add(s:failures, 'error: ' . v:exception . ' at ' . v:throwpoint)
endtry

call writefile(s:failures, $QV_VIM_REPORT)
if empty(s:failures)
  qall!
endif
cquit!
