function arch = computer(varargin)
% Stands in for MATLAB's computer: the platform the test names.
global wenloxTestArch
arch = wenloxTestArch;
end
