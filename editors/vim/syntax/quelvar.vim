" Vim syntax file for Quelvar scripts (.qvc), the language run by qvlang.
" The items follow the qvlang tokenizer: variables, functions and classes are
" marked by their sigils ($ $$ $? $@ @ @@ @$ ^), and any other word that is
" not a keyword, modifier or truth value is a string of its own.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

" Keywords are exact and case-sensitive; word characters are letters (any
" alphabet), digits and the underscore.
syntax case match
syntax iskeyword @,48-57,_,192-255

" Where several items start at the same place, the one defined last wins, so
" the general forms come first and the more precise ones after them.

syntax match quelvarDelimiter "[,;()\[\]{}]"
" Operators, longest first; ':' alone assigns.
syntax match quelvarOperator "!==\|[-+.*/%]:\|++\|--\|\*\*\|==\|>=\|<=\|!=\|<>\|=>\|>>\|<<\|&&\|||\||&\|\[\]\|->\|\.\.\|::\|[-+*/%=<>!.?:]"
" Three points are skipped by the tokenizer; they do not join lines.
syntax match quelvarEllipsis "\.\.\."

" Any other word is a string; it may go on with backslash escapes.
syntax match quelvarWord "\%([0-9_]\)\@!\k\%(\k\|\\.\)*"
" A backslash starts a bare text: escapes and word characters.
syntax match quelvarBareText "\\.\=\%(\\.\|\k\)*"

syntax keyword quelvarConditional if elif else switch case
syntax keyword quelvarRepeat while foreach for do times from to as at
syntax keyword quelvarStatement break continue return
syntax keyword quelvarException try catch finally throw defcat deffin
syntax keyword quelvarInclude include use
syntax keyword quelvarKeyword class new borrow
syntax keyword quelvarModifier private public static
syntax keyword quelvarBoolean true false

" Numbers: a digit, then digits and at most one point; a sign is an operator.
syntax match quelvarError "\d[0-9.]*"
syntax match quelvarNumber "\d\+\%(\.\d*\)\=\%([0-9.]\)\@!"

" Sigils. A lone sigil, or a function name that starts with a digit, is an error.
syntax match quelvarError "[$@^]"
syntax match quelvarError "@\d\k*"
syntax match quelvarVariable "\$\k\+"
syntax match quelvarGlobal "\$\$\k*"
syntax match quelvarSpecialVar "\$[?@]"
syntax match quelvarFunction "@\%(\d\)\@!\k\+"
syntax match quelvarFunctionSelf "@@\k*"
syntax match quelvarFunctionVar "@\$\k*"
syntax match quelvarClass "\^\k\+"

" Strings may span lines. Double quotes know \n \t \\ \"; single quotes
" only \\ and \'; any other backslash stays in the text.
syntax match quelvarEscape "\\[nt\\\"]" contained
syntax match quelvarSingleEscape "\\[\\']" contained
syntax region quelvarString start=+"+ skip=+\\[\\"]+ end=+"+ contains=quelvarEscape
syntax region quelvarSingleString start=+'+ skip=+\\[\\']+ end=+'+ contains=quelvarSingleEscape

" Comments. The search for the closing */ starts right after the opening
" slash, so /*/ is a whole comment.
syntax keyword quelvarTodo TODO FIXME XXX contained
syntax match quelvarComment "#.*$" contains=quelvarTodo,@Spell
syntax match quelvarComment "//.*$" contains=quelvarTodo,@Spell
syntax region quelvarComment start="/\*\@=" end="\*/" contains=quelvarTodo,@Spell

" Block comments and strings may span many lines.
syntax sync fromstart

highlight default link quelvarOperator Operator
highlight default link quelvarDelimiter Delimiter
highlight default link quelvarEllipsis Delimiter
highlight default link quelvarWord String
highlight default link quelvarBareText String
highlight default link quelvarConditional Conditional
highlight default link quelvarRepeat Repeat
highlight default link quelvarStatement Statement
highlight default link quelvarException Exception
highlight default link quelvarInclude Include
highlight default link quelvarKeyword Keyword
highlight default link quelvarModifier StorageClass
highlight default link quelvarBoolean Boolean
highlight default link quelvarNumber Number
highlight default link quelvarError Error
highlight default link quelvarVariable Identifier
highlight default link quelvarGlobal Identifier
highlight default link quelvarSpecialVar Special
highlight default link quelvarFunction Function
highlight default link quelvarFunctionSelf Function
highlight default link quelvarFunctionVar Function
highlight default link quelvarClass Type
highlight default link quelvarEscape SpecialChar
highlight default link quelvarSingleEscape SpecialChar
highlight default link quelvarString String
highlight default link quelvarSingleString String
highlight default link quelvarComment Comment
highlight default link quelvarTodo Todo

let b:current_syntax = 'quelvar'
let &cpo = s:cpo_save
unlet s:cpo_save
