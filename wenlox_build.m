function module = wenlox_build()
%WENLOX_BUILD Builds the wenlox block with mex for the platform MATLAB runs on.
%   WENLOX_BUILD compiles the block's sources, which lie beside this file, into
%   wenlox.mexa64 (Linux), wenlox.mexw64 (64-bit Windows) or wenlox.mexw32 (32-bit
%   Windows) in this file's folder, from the sources and libraries that
%   block/mex_sources.txt lists for the platform: the list that README.md's recipes
%   and BUILD-WITH-MEX show. It first checks that mex has a C++ compiler, and ends by
%   saying where the module is and how to put it on MATLAB's path.
%
%   MODULE = WENLOX_BUILD also returns the module's full file name.

folder = fileparts(mfilename('fullpath'));
arch = computer('arch');
switch arch
    case 'glnxa64'
        platform = 'linux';
        extension = 'mexa64';
    case 'win64'
        platform = 'windows';
        extension = 'mexw64';
    case 'win32'
        platform = 'windows';
        extension = 'mexw32';
    otherwise
        error('wenlox_build:platform', ...
              'wenlox_build: the block builds on glnxa64, win64 and win32, not on %s.', arch);
end

compilers = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(compilers)
    error('wenlox_build:compiler', ['wenlox_build: mex has no C++ compiler to build ' ...
          'the block with. Choose one once with\n  mex -setup C++\nand run wenlox_build ' ...
          'again. If mex finds none, install one that your MATLAB release supports (its ' ...
          'documentation lists them; on Windows, MATLAB''s MinGW-w64 add-on is one).']);
end

mexArguments = [{'-output', 'wenlox'}, listedWords(folder, platform)];
% The 32-bit MinGW-w64 compiler computes in the x87 unit unless told otherwise, whose
% extended precision makes time stamps and update rates differ from every other build.
if strcmp(arch, 'win32') && isMinGW(compilers(1))
    mexArguments{end + 1} = 'CXXFLAGS=$CXXFLAGS -msse2 -mfpmath=sse';
end

% The list names the sources from this folder, and mex writes the module where it runs.
previous = cd(folder);
returnToPrevious = onCleanup(@() cd(previous));
mex(mexArguments{:});
clear returnToPrevious;

module = fullfile(folder, ['wenlox.' extension]);
fprintf('wenlox_build: the block is %s\n', module);
fprintf(['Put its folder on MATLAB''s path with\n  addpath(''%s'')\n(savepath keeps ' ...
         'it for later sessions; or Set Path in the Home tab), then use an S-Function ' ...
         'block named wenlox.\n'], folder);
end

% The words of block/mex_sources.txt for PLATFORM (linux or windows), in order.
function words = listedWords(folder, platform)
listFile = fullfile(folder, 'block', 'mex_sources.txt');
text = fileread(listFile);
lines = regexp(text, '\r?\n', 'split');
words = {};
for i = 1:numel(lines)
    line = strtrim(lines{i});
    if isempty(line) || line(1) == '#'
        continue;
    end
    parts = regexp(line, '\s+', 'split');
    if numel(parts) ~= 2
        error('wenlox_build:list', 'wenlox_build: %s: a line is not PLATFORMS WORD: %s', ...
              listFile, line);
    end
    if strcmp(parts{1}, 'every') || strcmp(parts{1}, platform)
        words{end + 1} = parts{2}; %#ok<AGROW>
    end
end
end

function yes = isMinGW(compiler)
yes = ~isempty(strfind(lower([compiler.Name ' ' compiler.ShortName]), 'mingw'));
end
