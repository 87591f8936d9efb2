// A program run by node sees node's environment through getenv (settings such as PELRIN_CLOCK are
// read when the library starts, before main).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name in process.env) ENV[name] = process.env[name];
});
