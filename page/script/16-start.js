// ---- Start -----------------------------------------------------------------------------------
// The last part of the script: everything it calls is declared above.

loadFontSheet();
document.addEventListener('DOMContentLoaded', init);
