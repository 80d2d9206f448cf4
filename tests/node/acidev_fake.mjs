// Starts the fake ACI.dev tool hub (the C++ program vesk_test_acidev_server, built beside
// the tests) on a free loopback port and steers it through its /_fake/ routes.
import { fakeProgramPath, startFakeProgram } from './fake_program.mjs';

export const API_KEY = 'aci_fixture_key';

export function acidevProgram() {
  return fakeProgramPath('vesk_test_acidev_server', process.env.VESK_ACIDEV_FAKE_BINARY);
}

export async function startFakeAcidev() {
  const { base, control, close } = await startFakeProgram(acidevProgram(), 'acidev', 'ACI.dev hub');
  return {
    base,
    settings: () => ({ ACIDEV_BASE_URL: `${base}/v1`, ACIDEV_API_KEY: API_KEY }),
    addApp: (appName, securitySchemes) => control('apps', { app_name: appName, security_schemes: securitySchemes }),
    addFunction: (appName, fn) => control('functions', { app_name: appName, function: fn }),
    failExecution: (fn, error) => control('fail-execution', { function: fn, error }),
    accounts: () => control('accounts'),
    close,
  };
}
