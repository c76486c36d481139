'use strict';
// Placeholder until the wallet client lands.
const API_BASE = '%%API_BASE%%';
