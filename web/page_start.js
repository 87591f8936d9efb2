// What a page adds to the program's start (linked before the program's own JavaScript).
Module['preRun'] = Module['preRun'] || [];

// Settings from the page's address reach the program as the environment it reads at its start:
// ?clock=virtual&keys=5+wait=1000+enter&cpuext=0&aspect=4:3 (and font=PATH inside the page's files).
Module['preRun'].push(function () {
  if (typeof location === 'undefined') return;
  var names = { clock: 'PELRIN_CLOCK', keys: 'PELRIN_KEYS', cpuext: 'PELRIN_CPUEXT', aspect: 'PELRIN_ASPECT',
                font: 'PELRIN_FONT' };
  new URLSearchParams(location.search).forEach(function (value, name) {
    if (names[name]) ENV[names[name]] = value;
  });
});

// A main that waited (handed control to the browser) returns for good only later; its return
// then ends the program as a return from a main that never waited does: exit procedures, the
// exit code, the page's "ended" line.
Module['preRun'].push(function () {
  var main = Module['_main'];
  if (typeof main !== 'function' || typeof Asyncify === 'undefined') return;
  Module['_main'] = function (argc, argv) {
    var code = main(argc, argv);
    if (Asyncify.currData) {
      Asyncify.asyncPromiseHandlers = {
        resolve: function (result) { exit(result); },
        reject: function (error) { throw error; }
      };
    }
    return code;
  };
});
