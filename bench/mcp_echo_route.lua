-- wrk: POSTs the same echo as a plain enveloped HTTP route.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["X-Api-Key"] = "bench-key"
wrk.body = '{"message":"hi"}'
