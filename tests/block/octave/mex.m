classdef mex
    % Stands in for MATLAB's mex: records the arguments of a build, one a line, and the
    % folder it ran in, to the file the test names; and offers the compiler the test names
    % (none when its name is empty).
    methods (Static)
        function compilers = getCompilerConfigurations(language, which)
            global wenloxTestCompiler
            if ~strcmp(language, 'C++') || ~strcmp(which, 'Selected')
                error('the test double knows only getCompilerConfigurations(''C++'', ''Selected'')');
            end
            compilers = struct('Name', {}, 'ShortName', {});
            if ~isempty(wenloxTestCompiler)
                compilers(1).Name = wenloxTestCompiler;
                compilers(1).ShortName = wenloxTestCompiler;
            end
        end
    end
    methods
        function self = mex(varargin)
            global wenloxTestRecord
            file = fopen(wenloxTestRecord, 'w');
            fprintf(file, 'folder %s\n', pwd);
            fprintf(file, '%s\n', varargin{:});
            fclose(file);
        end
    end
end
